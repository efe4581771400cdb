import { useEffect, type RefObject } from 'react';

// While `active`, a mouse press outside the element calls `onOutside` (drop-downs and lists close).
export function usePressOutside(ref: RefObject<HTMLElement | null>, active: boolean, onOutside: () => void): void {
  useEffect(() => {
    if (!active) return;
    const onPress = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onOutside();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
    // The callback of the render that opened it is enough: it only closes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, ref]);
}
