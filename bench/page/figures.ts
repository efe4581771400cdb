// The figures every page bench prints: a percentile, and one table row of a series in milliseconds.
export const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

export const row = (name: string, v: number[]) =>
  `| ${name} | ${v.length} | ${percentile(v, 50).toFixed(1)} ms | ${percentile(v, 90).toFixed(1)} ms | ${Math.max(...v).toFixed(1)} ms |`;

// An init script: `window.__type(input, texts)` types each text in the field as a keystroke does,
// and times the input event handled (React renders a controlled field's change inside it), then
// with the style and layout it calls for, and to the frame after (two animation frames: at least
// one frame's wait, whatever the work). It resolves to those three series.
export const TYPE_SCRIPT = `window.__type = async (input, texts) => {
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const handled = [], placed = [], shown = [];
  for (const text of texts) {
    const t0 = performance.now();
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    handled.push(performance.now() - t0);
    void document.body.offsetHeight;
    placed.push(performance.now() - t0);
    await frame();
    await frame();
    shown.push(performance.now() - t0);
  }
  return [handled, placed, shown];
}`;

// In the page, once TYPE_SCRIPT ran: the three series of typing `texts` in the field `selector` finds.
export const typeIn = ({ selector, texts }: { selector: string; texts: string[] }) =>
  (window as unknown as { __type: (i: HTMLInputElement, t: string[]) => Promise<number[][]> }).__type(
    document.querySelector(selector) as HTMLInputElement,
    texts,
  );
