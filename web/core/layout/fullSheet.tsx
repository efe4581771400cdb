// The page's first frame is drawn with a style sheet cut to the sign-in page (the build writes it,
// web/theme/firstSheet.ts); the full sheet, named by the page's head, is fetched and applied after
// that frame. Every screen but the sign-in page waits for it, so none shows half styled.
import { useEffect, type ReactNode } from 'react';
import { afterNextPaint } from '../idle';

let applied: Promise<void> | undefined;
let done = false;

export function applyFullSheet(): Promise<void> {
  if (applied) return applied;
  const href = document.querySelector<HTMLMetaElement>('meta[name="zelko-full-sheet"]')?.content;
  // The dev server and the test pages load every style with the script: nothing to wait for.
  if (!href) {
    done = true;
    applied = Promise.resolve();
    return applied;
  }
  applied = new Promise((resolve) => {
    const first = document.querySelector<HTMLLinkElement>('link[data-zelko-first-sheet]');
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.crossOrigin = 'anonymous';
    link.href = href;
    // A sheet that cannot be read must not hold the screens forever.
    link.onload = link.onerror = () => {
      // The full sheet holds every rule of the cut one: the cut one is no longer needed.
      if (first && link.sheet) first.remove();
      done = true;
      resolve();
    };
    if (first) first.after(link);
    else document.head.append(link);
  });
  return applied;
}

// Once the first render is drawn: from its effect, the task after the next frame. (Asked for
// before the render, the next frame could come first, and the sheet apply before the first paint.)
export function useFullSheetAfterFirstFrame(): void {
  useEffect(() => afterNextPaint(() => void applyFullSheet()), []);
}

// Shows its children once the full sheet applies; suspends until then (inside a Suspense).
export function WithFullSheet({ children }: { children: ReactNode }) {
  if (!done) throw applyFullSheet();
  return children;
}
