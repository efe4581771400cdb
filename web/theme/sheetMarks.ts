// How the client finds the page's two style sheets, written by the build (firstSheet.ts) and read
// by the client (core/layout/fullSheet.tsx): the cut sheet's link by an attribute, the full sheet's
// address in a meta element, which fetches nothing.
export const FIRST_SHEET_ATTRIBUTE = 'data-zelko-first-sheet';
export const FULL_SHEET_META = 'zelko-full-sheet';
