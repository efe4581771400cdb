// Work put off until the page is drawn: after the next paint, or in the browser's idle time.

// Runs `work` in the task after the next frame, once it is painted (a timer set in the frame's
// callback). Called from an effect, that frame is the one that draws the render. Returns the cancel.
export function afterNextPaint(work: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(work, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

// Work over a long list done in idle slices, a few milliseconds at a time, so that the first search
// or sort after a list arrives finds it done.
// Calls `each` for 0 … count - 1 in idle slices; returns the cancel.
export function eachWhenIdle(count: number, each: (index: number) => void): () => void {
  let next = 0;
  let handle = 0;
  const idle = typeof window.requestIdleCallback === 'function';
  const slice = (deadline?: IdleDeadline) => {
    const until = performance.now() + 4;
    while (next < count && (deadline ? deadline.timeRemaining() > 1 : performance.now() < until)) each(next++);
    if (next < count) schedule();
  };
  const schedule = () => {
    handle = idle ? window.requestIdleCallback(slice) : window.setTimeout(slice, 0);
  };
  schedule();
  return () => (idle ? window.cancelIdleCallback(handle) : window.clearTimeout(handle));
}
