import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => ({
  fetchCustomerList: vi.fn(),
  fetchCustomer: vi.fn(),
  fetchCustomerEntries: vi.fn(),
  fetchNewestEntries: vi.fn(),
  fetchLoyaltyAccount: vi.fn(),
  fetchSettlementDocuments: vi.fn(),
  fetchCustomerProjects: vi.fn(),
}));
vi.mock('./api', () => calls);

type Step = 'start' | 'take' | 'wait 11 s';

// Each case from a fresh module: the start is kept between calls of one case only.
async function run(steps: Step[]): Promise<{ asked: number; taken: string[] }> {
  vi.resetModules();
  const { startCustomersList, takeCustomersList } = await import('./early');
  let n = 0;
  calls.fetchCustomerList.mockImplementation(async () => [{ id: 'call ' + ++n }]);
  const taken: string[] = [];
  for (const step of steps) {
    if (step === 'start') startCustomersList();
    else if (step === 'take') taken.push((await takeCustomersList())[0].id);
    else vi.advanceTimersByTime(11_000);
  }
  return { asked: n, taken };
}

beforeEach(() => {
  vi.useFakeTimers();
  calls.fetchCustomerList.mockReset();
});
afterEach(() => vi.useRealTimers());

describe('the customer list asked for on the way in', () => {
  it.each<[string, Step[], number, string[]]>([
    ['the route starts, the page takes that start', ['start', 'take'], 1, ['call 1']],
    ['the page, its code already in, takes before the route starts', ['take', 'start'], 1, ['call 1']],
    ['a reload of the page asks again', ['start', 'take', 'take'], 2, ['call 1', 'call 2']],
    ['a second visit soon after: the page asks again, the route nothing more', ['start', 'take', 'start', 'take'], 2, ['call 1', 'call 2']],
    ['a start left untaken too long is not handed over', ['start', 'wait 11 s', 'take'], 2, ['call 2']],
    ['a start long after the last take asks again', ['take', 'wait 11 s', 'start', 'take'], 2, ['call 1', 'call 2']],
  ])('%s', async (_what, steps, asked, taken) => {
    const result = await run(steps);
    expect(result.asked).toBe(asked);
    expect(result.taken).toEqual(taken);
  });

  it('hands a failed start to its taker', async () => {
    vi.resetModules();
    const { startCustomersList, takeCustomersList } = await import('./early');
    calls.fetchCustomerList.mockRejectedValue(new Error('Serveur injoignable'));
    startCustomersList();
    await expect(takeCustomersList()).rejects.toThrow('Serveur injoignable');
    expect(calls.fetchCustomerList).toHaveBeenCalledTimes(1);
  });
});

describe("a customer's file asked for on the way in", () => {
  const { fetchCustomerList: _list, ...reads } = calls;
  beforeEach(() => {
    for (const [name, read] of Object.entries(reads)) read.mockReset().mockImplementation(async (id: string) => name + ' ' + id);
  });

  it.each<[string, [Step, string][], number, string[]]>([
    ['the route starts, the page takes the same customer', [['start', '7'], ['take', '7']], 1, ['fetchCustomer 7']],
    ['the page opens another customer: it is read for that one', [['start', '7'], ['take', '9']], 2, ['fetchCustomer 9']],
    ['the page, its code already in, takes before the route starts', [['take', '7'], ['start', '7']], 1, ['fetchCustomer 7']],
  ])('%s', async (_what, steps, asked, taken) => {
    vi.resetModules();
    const { startCustomerFile, takeCustomerFile } = await import('./early');
    const got: unknown[] = [];
    for (const [step, id] of steps) {
      if (step === 'start') startCustomerFile(id);
      else got.push(await (await takeCustomerFile(id)).customer);
    }
    for (const read of Object.values(reads)) expect(read).toHaveBeenCalledTimes(asked);
    expect(got).toEqual(taken);
  });

  it('hands each failed read to the page, and the others as they came', async () => {
    vi.resetModules();
    const { startCustomerFile, takeCustomerFile } = await import('./early');
    reads.fetchCustomerEntries.mockRejectedValue(new Error('Serveur injoignable'));
    startCustomerFile('7');
    const file = await takeCustomerFile('7');
    await expect(file.entries).rejects.toThrow('Serveur injoignable');
    await expect(file.documents).resolves.toBe('fetchSettlementDocuments 7');
  });
});
