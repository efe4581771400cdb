import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { earlyStart } from './early';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// A list kept by its filters, as the product list is: [step, key] pairs, then what was asked and taken.
type Step = ['start' | 'take', string] | ['wait 11 s'];

async function run(steps: Step[]): Promise<{ asked: string[]; taken: string[] }> {
  const early = earlyStart<string>();
  const asked: string[] = [];
  const fetchFor = (key: string) => async () => {
    asked.push(key);
    return key + ' #' + asked.length;
  };
  const taken: string[] = [];
  for (const [what, key = ''] of steps) {
    if (what === 'start') early.start(fetchFor(key), key);
    else if (what === 'take') taken.push(await early.take(fetchFor(key), key));
    else vi.advanceTimersByTime(11_000);
  }
  return { asked, taken };
}

describe('a list asked for on the way in, by its filters', () => {
  it.each<[string, Step[], string[], string[]]>([
    ['taken with the filters it was asked with', [['start', 'a'], ['take', 'a']], ['a'], ['a #1']],
    ['other filters at the take: asked again with those', [['start', 'a'], ['take', 'b']], ['a', 'b'], ['b #2']],
    ['the page takes first: the route asks nothing more', [['take', 'a'], ['start', 'a']], ['a'], ['a #1']],
    ['the route starts with other filters than the page took', [['take', 'a'], ['start', 'b'], ['take', 'b']], ['a', 'b'], ['a #1', 'b #2']],
    ['a taken start is never handed twice', [['start', 'a'], ['take', 'a'], ['take', 'a']], ['a', 'a'], ['a #1', 'a #2']],
    ['a start left too long is not handed', [['start', 'a'], ['wait 11 s'], ['take', 'a']], ['a', 'a'], ['a #2']],
  ])('%s', async (_what, steps, asked, taken) => {
    const result = await run(steps);
    expect(result.asked).toEqual(asked);
    expect(result.taken).toEqual(taken);
  });
});

describe('a start taken at once when it has already come in', () => {
  type Case = [string, { key: string; settle: 'come' | 'fail' | 'pending'; wait?: boolean }, string | undefined, string[]];
  // What takeIfIn hands, then what a take after it gets (and so whether the start was used up).
  it.each<Case>([
    ['come in, with the same filters: handed, and a later take asks again', { key: 'a', settle: 'come' }, 'a #1', ['a', 'a']],
    ['not yet in: nothing, and the take still gets the start', { key: 'a', settle: 'pending' }, undefined, ['a']],
    ['come in for other filters: nothing, and the start is kept', { key: 'b', settle: 'come' }, undefined, ['a']],
    ['failed: nothing, and the take sees the failure', { key: 'a', settle: 'fail' }, undefined, ['a']],
    ['come in too long ago: nothing', { key: 'a', settle: 'come', wait: true }, undefined, ['a', 'a']],
  ])('%s', async (_what, { key, settle, wait }, handed, asked) => {
    const early = earlyStart<string>();
    const calls: string[] = [];
    let finish: (() => void) | undefined;
    const fetchFor = (k: string) => () => {
      calls.push(k);
      const n = calls.length;
      if (settle === 'pending' && n === 1) return new Promise<string>((resolve) => (finish = () => resolve(k + ' #' + n)));
      if (settle === 'fail' && n === 1) return Promise.reject(new Error('refusé'));
      return Promise.resolve(k + ' #' + n);
    };
    early.start(fetchFor('a'), 'a');
    await Promise.resolve();
    if (wait) vi.advanceTimersByTime(11_000);
    expect(early.takeIfIn(key)).toBe(handed);
    const taken = early.take(fetchFor('a'), 'a');
    finish?.();
    if (settle === 'fail') await expect(taken).rejects.toThrow('refusé');
    else await taken;
    expect(calls).toEqual(asked);
  });
});
