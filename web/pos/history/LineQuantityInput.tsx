import { cappedText } from './rules';

export interface LineQuantityInputProps {
  label: string;
  max: number;
  value: string;
  onChange: (text: string) => void;
}

// What a line gives back: between 0 and `max`, the line closed when nothing is left.
export function LineQuantityInput({ label, max, value, onChange }: LineQuantityInputProps) {
  return (
    <input
      type="number"
      min={0}
      max={max}
      step="any"
      className="form-control form-control-sm ms-auto"
      style={{ width: 96 }}
      aria-label={label}
      disabled={max <= 0}
      value={value}
      onChange={(e) => onChange(cappedText(e.target.value, max))}
    />
  );
}
