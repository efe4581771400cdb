// A print server of the test's own: cupsd on a socket in a temporary folder, reached through
// CUPS_SERVER, with file-backed roll-printer queues whose jobs land on disk as PDF files. Run as
// root, cupsd runs its helpers as the group lp; run as a user, it stays that user.
//
//   const cups = await startPrivateCups();
//   cups.addRollQueue('Ticket80', 80, 4);  cups.setDefault('Ticket80');
//   ... the shell prints with CUPS_SERVER = cups.server ...
//   await cups.idle(60_000);  cups.jobs('Ticket80');  cups.output('Ticket80');  await cups.stop();
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import { join } from 'node:path';

const asRoot = process.getuid?.() === 0;
const has = (command: string) => spawnSync('sh', ['-c', command], { stdio: 'ignore' }).status === 0;

// Why the print server cannot run here ('' when it can).
// cupsd and lpadmin live in /usr/sbin, which a user's PATH often lacks.
const SBIN = '/usr/sbin';
export const cupsUnavailable = !existsSync(join(SBIN, 'cupsd'))
  ? "cupsd n'est pas installé (paquet Debian cups)"
  : asRoot && !has('getent group lp')
    ? "cupsd lancé par root a besoin du groupe lp, absent de ce système"
    : '';
export const canRunCups = cupsUnavailable === '';

export interface PrivateCups {
  server: string;
  addRollQueue: (name: string, widthMm: number, leftMm: number) => void;
  setDefault: (name: string) => void;
  output: (name: string) => string;
  // The queue's jobs, held, printing or done: one line of lpstat each.
  jobs: (name: string) => string[];
  // Resolves once no job is waiting or printing.
  idle: (timeoutMs: number) => Promise<void>;
  stop: () => Promise<void>;
}

const points = (mm: number) => ((mm / 25.4) * 72).toFixed(2);

// A PostScript roll printer that takes PDF as it is, so its jobs land on disk as PDF files.
function rollPpd(name: string, widthMm: number, leftMm: number): string {
  const w = points(widthMm);
  const h = points(200);
  const l = points(leftMm);
  const r = points(widthMm - leftMm);
  return `*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ROLL.PPD"
*Manufacturer: "Test"
*Product: "(${name})"
*ModelName: "${name}"
*ShortNickName: "${name}"
*NickName: "${name}"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 203dpi
*Resolution 203dpi: "<</HWResolution[203 203]>>setpagedevice"
*CloseUI: *Resolution
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: Roll
*PageSize Roll/Roll: "<</PageSize[${w} ${h}]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: Roll
*PageRegion Roll/Roll: "<</PageSize[${w} ${h}]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Roll
*ImageableArea Roll/Roll: "${l} 0 ${r} ${h}"
*DefaultPaperDimension: Roll
*PaperDimension Roll/Roll: "${w} ${h}"
*VariablePaperSize: True
*MaxMediaWidth: "${w}"
*MaxMediaHeight: "14400"
*CustomPageSize True: "pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice"
*ParamCustomPageSize Width: 1 points 36 ${w}
*ParamCustomPageSize Height: 2 points 36 14400
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 0
*DefaultFont: Courier
*Font Courier: Standard "(001.004)" Standard ROM
`;
}

// As root, cupsd drops to the group lp for its helpers: they must reach every folder of ours.
function openToLp(path: string, lp: number): void {
  chownSync(path, -1, lp);
  chmodSync(path, statSync(path).isDirectory() ? 0o770 : 0o640);
  if (statSync(path).isDirectory()) for (const e of readdirSync(path)) openToLp(join(path, e), lp);
}

export async function startPrivateCups(): Promise<PrivateCups> {
  const [user, group] = asRoot
    ? ['lp', 'lp']
    : [userInfo().username, spawnSync('id', ['-gn'], { encoding: 'utf8' }).stdout.trim()];
  const dir = mkdtempSync(join(tmpdir(), 'zelko-cups-'));
  for (const sub of ['spool/tmp', 'cache', 'state', 'log', 'out', 'ppd']) mkdirSync(join(dir, sub), { recursive: true });
  const server = join(dir, 'cups.sock');
  writeFileSync(
    join(dir, 'cupsd.conf'),
    `Listen ${server}\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n` +
      '<Location />\n  Order allow,deny\n  Allow all\n</Location>\n' +
      '<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n',
  );
  writeFileSync(
    join(dir, 'cups-files.conf'),
    `FileDevice Yes\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nServerRoot ${dir}\n` +
      `RequestRoot ${join(dir, 'spool')}\nTempDir ${join(dir, 'spool/tmp')}\nCacheDir ${join(dir, 'cache')}\n` +
      `StateDir ${join(dir, 'state')}\nAccessLog ${join(dir, 'log/access_log')}\n` +
      `ErrorLog ${join(dir, 'log/error_log')}\nPageLog ${join(dir, 'log/page_log')}\nUser ${user}\nGroup ${group}\n`,
  );
  if (asRoot) openToLp(dir, Number(spawnSync('getent', ['group', 'lp'], { encoding: 'utf8' }).stdout.split(':')[2]));
  const daemon = spawn(join(SBIN, 'cupsd'), ['-f', '-c', join(dir, 'cupsd.conf'), '-s', join(dir, 'cups-files.conf')], {
    stdio: 'ignore',
  });
  const ended = new Promise<void>((done) => daemon.once('exit', () => done()));
  const env = { ...process.env, CUPS_SERVER: server, PATH: `${SBIN}:${process.env.PATH ?? ''}` };
  const run = (command: string, args: string[]) => {
    const r = spawnSync(command, args, { env, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`${command} ${args.join(' ')} : ${r.stdout}${r.stderr}`);
    return r.stdout;
  };
  const stop = async () => {
    if (daemon.exitCode === null) {
      daemon.kill('SIGTERM');
      await ended;
    }
    rmSync(dir, { recursive: true, force: true });
  };

  const deadline = Date.now() + 30_000;
  // lpstat answers 0 either way: its text tells.
  while (!spawnSync('lpstat', ['-r'], { env, encoding: 'utf8' }).stdout.includes('scheduler is running')) {
    if (daemon.exitCode !== null || Date.now() > deadline) {
      await stop();
      throw new Error("cupsd n'a pas démarré");
    }
    await new Promise((r) => setTimeout(r, 100));
  }

  const output = (name: string) => join(dir, 'out', `${name}.pdf`);
  return {
    server,
    addRollQueue: (name, widthMm, leftMm) => {
      const ppd = join(dir, 'ppd', `${name}.ppd`);
      writeFileSync(ppd, rollPpd(name, widthMm, leftMm));
      run('lpadmin', ['-p', name, '-E', '-v', `file://${output(name)}`, '-P', ppd]);
    },
    setDefault: (name) => void run('lpadmin', ['-d', name]),
    output,
    jobs: (name) =>
      run('lpstat', ['-W', 'all', '-o', name])
        .split('\n')
        .filter((l) => l.trim() !== ''),
    idle: async (timeoutMs) => {
      const end = Date.now() + timeoutMs;
      while (run('lpstat', ['-W', 'not-completed', '-o']).trim() !== '') {
        if (Date.now() > end) throw new Error(`des travaux restent en file :\n${run('lpstat', ['-W', 'all', '-o'])}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    stop,
  };
}
