// PIN fields keep digits only, at most 6 of them.
export function pinDigits(typed: string): string {
  return typed.replace(/\D/g, '').slice(0, 6);
}
