// The data import page's domains, in the order of their cards, and how a result reads.
import type { ImportDomainKey, ImportResult } from './records';

export interface ImportDomain {
  key: ImportDomainKey;
  title: string;
  description: string;
  downloadPath: string;
  downloadName: string;
  downloadLabel: string;
  uploadPath: string;
  accept: string;
}

export const IMPORT_DOMAINS: readonly ImportDomain[] = [
  {
    key: 'clients',
    title: 'Clients',
    description: 'Liste de clients : nom, téléphone, type, réductions, conditions de paiement…',
    downloadPath: '/import/clients/template',
    downloadName: 'modele_clients.xlsx',
    downloadLabel: 'Télécharger le modèle',
    uploadPath: '/import/clients',
    accept: '.xlsx,.csv',
  },
  {
    key: 'products',
    title: 'Produits',
    description: "Catalogue de produits : nom, catégorie, prix de vente, prix d'achat…",
    downloadPath: '/import/products/template',
    downloadName: 'modele_produits.xlsx',
    downloadLabel: 'Télécharger le modèle',
    uploadPath: '/import/products',
    accept: '.xlsx,.csv',
  },
  {
    key: 'suppliers',
    title: 'Fournisseurs',
    description: 'Liste de fournisseurs : nom, téléphone, conditions de paiement…',
    downloadPath: '/import/suppliers/template',
    downloadName: 'modele_fournisseurs.xlsx',
    downloadLabel: 'Télécharger le modèle',
    uploadPath: '/import/suppliers',
    accept: '.xlsx,.csv',
  },
  {
    key: 'catalogue',
    title: 'Catalogue (export puis correction)',
    description:
      "Exportez le catalogue, corrigez-le dans le tableur, puis réimportez-le : les lignes existantes sont mises à jour. Voir l'onglet « Lisez-moi » du fichier.",
    downloadPath: '/import/catalogue/export',
    downloadName: 'catalogue.xlsx',
    downloadLabel: 'Exporter mon catalogue',
    uploadPath: '/import/catalogue',
    accept: '.xlsx',
  },
];

export function resultText(result: ImportResult): string {
  if (result.updated !== undefined)
    return result.created + ' créée(s), ' + result.updated + ' mise(s) à jour sur ' + result.total_rows + ' lignes.';
  return result.created + ' sur ' + result.total_rows + ' lignes importées avec succès.';
}

export function errorRowText(error: ImportResult['errors'][number]): string {
  return error.sheet ? error.sheet + ' L.' + error.row : String(error.row);
}

// The button while a file goes up, then while the server reads it.
export function importLabel(progress: number | null, importing: boolean): string {
  if (!importing) return 'Importer';
  return progress !== null && progress < 100 ? 'Importation… ' + progress + ' %' : 'Importation…';
}
