// Placed inside a Modal's body: a click on the dimmed area around the dialog closes it (the shared
// Modal ignores such clicks; the history's detail and return dialogs close on them).
import { useEffect, useRef } from 'react';

export function CloseOnOutsideClick({ onClose }: { onClose: () => void }) {
  const marker = useRef<HTMLSpanElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const modal = marker.current?.closest('.modal');
    if (!modal) return;
    // Pressed and released outside: a text selection dragged out of the dialog does not close it.
    let pressedOutside = false;
    const onDown = (event: Event) => {
      pressedOutside = event.target === modal;
    };
    const onClick = (event: Event) => {
      if (pressedOutside && event.target === modal) closeRef.current();
      pressedOutside = false;
    };
    modal.addEventListener('mousedown', onDown);
    modal.addEventListener('click', onClick);
    return () => {
      modal.removeEventListener('mousedown', onDown);
      modal.removeEventListener('click', onClick);
    };
  }, []);

  return <span ref={marker} hidden />;
}
