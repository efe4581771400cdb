// A reply asked for as soon as a signed-in user is on a screen's path, beside the screen's code, and
// handed to the screen's first load. A start left untaken for long is not used, nor one asked for
// other filters (its key). A screen whose code is already in mounts, and takes, before the route's
// start runs: its own call then stands for that start, which asks nothing more.
export interface EarlyStart<T> {
  start(fetch: () => Promise<T>, key?: string): void;
  take(fetch: () => Promise<T>, key?: string): Promise<T>;
  // The start's value if it has already come in, taken as `take` would take it; otherwise
  // undefined, and nothing is taken. A screen draws it in its first render instead of the next.
  takeIfIn(key?: string): T | undefined;
}

interface Started<T> {
  at: number;
  key: string;
  value: Promise<T>;
  taken: boolean;
  // Set once the value has come in.
  came?: { value: T };
}

export function earlyStart<T>(freshMs = 10_000): EarlyStart<T> {
  let early: Started<T> | null = null;
  const usable = (key: string) => early !== null && early.key === key && Date.now() - early.at < freshMs;
  return {
    start(fetch, key = '') {
      if (usable(key)) return;
      const value = fetch();
      const started: Started<T> = { at: Date.now(), key, value, taken: false };
      // Its taker sees the failure; nobody else must.
      value.then(
        (came) => void (started.came = { value: came }),
        () => undefined,
      );
      early = started;
    },
    take(fetch, key = '') {
      if (early && usable(key) && !early.taken) {
        early.taken = true;
        return early.value;
      }
      const value = fetch();
      early = { at: Date.now(), key, value, taken: true };
      return value;
    },
    takeIfIn(key = '') {
      if (!early || !usable(key) || early.taken || !early.came) return undefined;
      early.taken = true;
      return early.came.value;
    },
  };
}
