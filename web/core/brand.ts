// The product's and the maker's names, shown on the sign-in page, the splash window and the about box.
export const PRODUCT = {
  name: 'ZELKO',
  desktopName: 'ZELKO Caisse',
  tagline: 'La caisse et la gestion des boutiques de Guinée',
} as const;

export const COMPANY = {
  name: 'ZELKO',
  site: 'zelko.gn',
  email: 'support@zelko.gn',
} as const;
