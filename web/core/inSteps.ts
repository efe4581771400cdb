// A long list drawn in steps: its first rows with the rest of the screen, then more after each
// paint, so that the screen shows, and takes input, before thousands of rows are in. Each step is
// a transition: React yields to input while it renders one.
import { startTransition, useEffect, useState } from 'react';
import { afterNextPaint } from './idle';

export const FIRST_ROWS = 100;
export const MORE_ROWS = 500;

// How many of `total` rows to draw now; it grows to `total`, and stays there when the list grows.
export function useRowsInSteps(total: number, first = FIRST_ROWS, more = MORE_ROWS): number {
  const [count, setCount] = useState(first);
  const short = count < total;
  useEffect(() => {
    if (!short) return;
    return afterNextPaint(() => startTransition(() => setCount((c) => c + more)));
  }, [short, count, more]);
  return Math.min(count, total);
}
