// Joins the class names given, leaving out the empty ones.
export function classes(...names: (string | false | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}
