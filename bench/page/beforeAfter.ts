// The same data measured on two builds: main's (WEB_ROOT_BEFORE, with SERVER_EXE_BEFORE when given)
// first, then this tree's. The server is restarted in place, so the bench's own reference to it
// follows; `series` takes the figures of whichever build is running.
import type { ProvisionedServer } from '../../tests/e2e/support/fixtures';
import { startServer } from '../../tests/e2e/support/server';

export async function beforeAndAfter(
  server: ProvisionedServer,
  series: (label: string) => Promise<string[]>,
): Promise<string[]> {
  const tables: string[] = [];
  const before = process.env.WEB_ROOT_BEFORE;
  if (before) {
    await server.halt();
    Object.assign(
      server,
      await startServer({ port: 8765, home: server.home, exe: process.env.SERVER_EXE_BEFORE, args: ['--test-controls', '--web-root', before] }),
    );
    tables.push(...(await series('before (' + before + ')')), '');
    await server.halt();
    Object.assign(server, await startServer({ port: 8765, home: server.home, args: ['--test-controls'] }));
  }
  tables.push(...(await series('this tree')));
  return tables;
}
