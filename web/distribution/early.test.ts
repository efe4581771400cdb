import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => ({
  fetchOrders: vi.fn(),
  fetchDistributionCustomers: vi.fn(),
  fetchStores: vi.fn(),
}));
vi.mock('./api', () => calls);

type Step = 'start' | 'take' | 'wait 11 s';

// Each case from a fresh module: the start is kept between calls of one case only.
async function run(steps: Step[]): Promise<{ asked: number; taken: unknown[][] }> {
  vi.resetModules();
  const { startOrdersLists, takeOrdersLists } = await import('./early');
  let n = 0;
  calls.fetchOrders.mockImplementation(async () => [{ id: 'call ' + ++n }]);
  const taken: unknown[][] = [];
  for (const step of steps) {
    if (step === 'start') startOrdersLists();
    else if (step === 'take') taken.push((await takeOrdersLists())[0]);
    else vi.advanceTimersByTime(11_000);
  }
  return { asked: n, taken };
}

beforeEach(() => {
  vi.useFakeTimers();
  Object.values(calls).forEach((f) => f.mockReset().mockResolvedValue([]));
});
afterEach(() => vi.useRealTimers());

describe('the orders lists asked for on the way in', () => {
  it.each<[string, Step[], number, string[]]>([
    ['the route starts, the page takes that start', ['start', 'take'], 1, ['call 1']],
    ['the page, its code already in, takes before the route starts', ['take', 'start'], 1, ['call 1']],
    ['a second visit soon after: the page asks again, the route nothing more', ['start', 'take', 'start', 'take'], 2, ['call 1', 'call 2']],
    ['a start left untaken too long is not handed over', ['start', 'wait 11 s', 'take'], 2, ['call 2']],
    ['a start long after the last take asks again', ['take', 'wait 11 s', 'start', 'take'], 2, ['call 1', 'call 2']],
  ])('%s', async (_what, steps, asked, taken) => {
    const result = await run(steps);
    expect(result.asked).toBe(asked);
    expect(result.taken.map((orders) => (orders as { id: string }[])[0].id)).toEqual(taken);
    expect(calls.fetchStores).toHaveBeenCalledWith(true);
  });

  it('hands a failed start to its taker', async () => {
    vi.resetModules();
    const { startOrdersLists, takeOrdersLists } = await import('./early');
    calls.fetchOrders.mockRejectedValue(new Error('Serveur injoignable'));
    startOrdersLists();
    await expect(takeOrdersLists()).rejects.toThrow('Serveur injoignable');
    expect(calls.fetchOrders).toHaveBeenCalledTimes(1);
  });
});
