import { formatGnf } from '../format';

export interface OutAmountProps {
  value: number | string;
  className?: string;
}

// Money going out: a true minus sign (U+2212), in red.
export function OutAmount({ value, className }: OutAmountProps) {
  return <span className={'text-danger' + (className ? ' ' + className : '')}>{'\u2212' + formatGnf(value)}</span>;
}
