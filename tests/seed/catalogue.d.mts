export interface SeedContext {
  origin: string;
  token: string;
}

export interface CatalogueSeed {
  products: Record<'soap' | 'water' | 'rice' | 'shirt' | 'flour' | 'oil' | 'filter', string>;
  // soap, water, rice, flour, freeSample, oil, filter, and "shirt M / Noir" ... for the grid
  variants: Record<string, string>;
  packagings: Record<'waterPack' | 'waterCarton', string>;
  promotions: Record<'all' | 'category' | 'family' | 'brand', string>;
  vehicles: Record<'pickup', string>;
  accounts: Record<'cash' | 'orange_money' | 'mtn_momo' | 'card', string>;
  categories: Record<string, string>;
  stores: string[];
}

export function seedCatalogue(ctx: SeedContext): Promise<CatalogueSeed>;
