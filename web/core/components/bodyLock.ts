// Dialogs and document overlays stack; the page's own state is taken when the first one opens and
// given back when the last one closes, whatever order they close in.

interface Held {
  count: number;
  saved: string | boolean;
}

const overflow: Held = { count: 0, saved: '' };
const modalOpen: Held = { count: 0, saved: false };

function once(release: () => void): () => void {
  let done = false;
  return () => {
    if (done) return;
    done = true;
    release();
  };
}

// The body stops scrolling (overflow hidden) until the returned release runs.
export function lockBodyScroll(): () => void {
  const body = document.body;
  if (overflow.count++ === 0) overflow.saved = body.style.overflow;
  body.style.overflow = 'hidden';
  return once(() => {
    if (--overflow.count === 0) body.style.overflow = overflow.saved as string;
  });
}

// The body carries "modal-open" until the returned release runs.
export function markModalOpen(): () => void {
  const body = document.body;
  if (modalOpen.count++ === 0) modalOpen.saved = body.classList.contains('modal-open');
  body.classList.add('modal-open');
  return once(() => {
    if (--modalOpen.count === 0 && !modalOpen.saved) body.classList.remove('modal-open');
  });
}
