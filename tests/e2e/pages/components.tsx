// Test-only screens for the browser tests of the core components (?view=table|viewer|blob|frame|catalogue).
import { StrictMode, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router-dom';
import '../../../web/theme';
import { api, errorMessage, useAuthedBlobUrl } from '../../../web/core/api';
import { Alert, Card, DataTable, Modal, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../../../web/core/components';
import { openDocumentBlob } from '../../../web/core/documents';
import { formatGnf } from '../../../web/core/format';
import { quantityText } from '../../../web/core/quantity';
import { SessionContext, type Session } from '../../../web/core/auth';
import type { User } from '../../../web/core/records';
import { RegisterCatalogue, type RegisterCatalogueHandle, type VariantInfoLookup } from '../../../web/pos/catalogue/RegisterCatalogue';

// A one-page PDF with a line of text, offsets computed so the cross-reference table is exact.
function samplePdf(text: string): Blob {
  const stream = `BT /F1 24 Tf 72 720 Td (${text}) Tj ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
  ];
  let out = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((o) => String(o).padStart(10, '0') + ' 00000 n \n').join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new Blob([out], { type: 'application/pdf' });
}

interface Product {
  id: number;
  name: string;
  price: number;
}
const NAMES = ['Zoo', 'Zèbre', 'abricot', 'Banane', 'Ciment', 'Riz parfumé', 'Huile', 'Sucre', 'Lait', 'Savon'];
const PRODUCTS: Product[] = Array.from({ length: 30 }, (_, i) => ({
  id: i + 1,
  name: NAMES[i % NAMES.length] + ' ' + String(i + 1).padStart(2, '0'),
  price: ((i * 7919) % 97) * 500,
}));
const COLUMNS: DataTableColumn<Product>[] = [
  { key: 'id', header: 'N°', sortable: true, value: (p) => p.id },
  { key: 'name', header: 'Produit', sortable: true, value: (p) => p.name },
  { key: 'price', header: 'Prix', sortable: true, value: (p) => p.price, render: (p) => formatGnf(p.price), className: 'text-end' },
  {
    key: 'actions',
    header: '',
    render: () => (
      <RowActions>
        <RowActionItem icon="ri-eye-line" label="Voir" onClick={() => {}} />
        <RowActionItem icon="ri-delete-bin-line" label="Supprimer" tone="danger" onClick={() => {}} />
      </RowActions>
    ),
  },
];

function TableView() {
  const [clicked, setClicked] = useState<string>('');
  return (
    <div className="container-fluid p-3">
      <DataTable
        title="Produits"
        columns={COLUMNS}
        rows={PRODUCTS}
        rowKey={(p) => p.id}
        searchAccessor={(p) => p.name}
        onRowClick={(p) => setClicked(p.name)}
      />
      <output data-testid="clicked">{clicked}</output>
    </div>
  );
}

function ViewerView() {
  const [modal, setModal] = useState(false);
  return (
    <div style={{ minHeight: 3000 }} className="p-3">
      <button type="button" className="btn btn-primary me-2" onClick={() => openDocumentBlob(samplePdf('Recu 1'))}>
        Document 1
      </button>
      <button type="button" className="btn btn-primary me-2" onClick={() => openDocumentBlob(samplePdf('Recu 2'))}>
        Document 2
      </button>
      <button type="button" className="btn btn-secondary" onClick={() => setModal(true)}>
        Dialogue
      </button>
      <Modal open={modal} onClose={() => setModal(false)} title="Détail">
        <div className="modal-body">
          <button type="button" className="btn btn-primary" onClick={() => openDocumentBlob(samplePdf('Facture'))}>
            Voir la facture
          </button>
        </div>
      </Modal>
    </div>
  );
}

function BlobView() {
  const [address, setAddress] = useState(new URLSearchParams(location.search).get('src') ?? '');
  const url = useAuthedBlobUrl(address);
  return (
    <div className="p-3">
      <input aria-label="Adresse" value={address} onChange={(e) => setAddress(e.target.value)} />
      <output data-testid="blob-url">{url ?? ''}</output>
      {url && <img src={url} alt="aperçu" width={64} />}
    </div>
  );
}

function FrameView() {
  const [dark, setDark] = useState(document.documentElement.dataset.bsTheme === 'dark');
  const toggle = () => {
    document.documentElement.dataset.bsTheme = dark ? 'light' : 'dark';
    setDark(!dark);
  };
  return (
    <div id="layout-wrapper">
      <header id="page-topbar">
        <div className="layout-width">
          <div className="navbar-header">
            <div className="d-flex">
              <button type="button" className="btn-topbar vertical-menu-btn" aria-label="Menu">
                <span className="hamburger-icon">
                  <span />
                  <span />
                  <span />
                </span>
              </button>
              <input className="form-control" style={{ width: 280 }} placeholder="Rechercher..." />
            </div>
            <div className="d-flex">
              <button type="button" className="btn-topbar" aria-label="Theme" onClick={toggle}>
                <i className={'bx ' + (dark ? 'bx-sun' : 'bx-moon')} />
              </button>
              <div className="topbar-user">
                <button type="button" className="btn">
                  <span className="header-profile-user rounded-circle avatar-title">AD</span>
                  <span className="text-start d-none d-xl-block">
                    <span className="user-name-text">Aïssatou Diallo</span>
                    <span className="user-name-sub-text">manager</span>
                  </span>
                </button>
              </div>
            </div>
          </div>
        </div>
      </header>
      <div className="app-menu navbar-menu">
        <div className="navbar-brand-box">
          <a href="/" className="logo logo-dark">
            <img src="/brand/logo/zelko-logo-blanc.svg" alt="ZELKO" />
          </a>
          <a href="/" className="logo logo-light">
            <img src="/brand/logo/zelko-logo-blanc.svg" alt="ZELKO" />
          </a>
        </div>
        <div id="scrollbar">
          <ul className="navbar-nav">
            <li className="menu-title"><span>Ventes</span></li>
            <li className="nav-item">
              <a className="nav-link menu-link active" href="#"><i className="ri-shopping-cart-2-line" /><span className="menu-label">Caisse</span><span className="shortcut-code">ca</span></a>
            </li>
            <li className="nav-item">
              <a className="nav-link menu-link" href="#"><i className="ri-user-3-line" /><span className="menu-label">Clients</span><span className="shortcut-code">cl</span></a>
            </li>
            <li className="nav-item">
              <a className="nav-link menu-link menu-group" href="#sidebar-catalogue"><i className="ri-store-2-line" /><span className="menu-label">Catalogue</span><span className="shortcut-code">pr</span></a>
              <div className="menu-dropdown">
                <ul className="nav nav-sm">
                  <li className="nav-item"><a className="nav-link active" href="#"><span className="menu-label">Produits</span></a></li>
                  <li className="nav-item"><a className="nav-link" href="#"><span className="menu-label">Promotions</span></a></li>
                </ul>
              </div>
            </li>
            <li className="menu-title"><span>Gestion</span></li>
            <li className="nav-item">
              <a className="nav-link menu-link collapsed menu-group" href="#sidebar-stock"><i className="ri-archive-line" /><span className="menu-label">Stock</span><span className="shortcut-code">st</span></a>
            </li>
          </ul>
        </div>
      </div>
      <div className="vertical-overlay" />
      <div className="main-content">
        <div className="page-content">
          <div className="container-fluid">
            <PageTitle title="Produits" pageTitle="Catalogue" />
            <Alert tone="danger" onClose={() => {}}>Serveur inaccessible. Vérifiez votre connexion.</Alert>
            <div className="row">
              <div className="col-md-4">
                <Card title="Ventes du jour" actions={<span className="badge bg-success-subtle text-success">Payée</span>}>
                  <h3 className="mb-1">{formatGnf(12500000)}</h3>
                  <span className="badge bg-warning-subtle text-warning me-1">En cours</span>
                  <span className="badge bg-danger-subtle text-danger me-1">Annulée</span>
                  <span className="badge bg-info-subtle text-info">Partielle</span>
                </Card>
              </div>
              <div className="col-md-8">
                <DataTable title="Produits" columns={COLUMNS} rows={PRODUCTS} rowKey={(p) => p.id} searchAccessor={(p) => p.name} storageKey="frame" />
              </div>
            </div>
          </div>
        </div>
        <footer className="footer">
          <span>2026 © ZELKO</span>
        </footer>
      </div>
    </div>
  );
}

// The register's catalogue alone (?view=catalogue&store=ID): each addLine call is listed instead of
// reaching a sale, and Escape and "/" are handed to the catalogue as the register does.
function CatalogueView() {
  const store = new URLSearchParams(location.search).get('store') ?? '';
  const [user, setUser] = useState<User | null>(null);
  const [added, setAdded] = useState<string[]>([]);
  const info = useRef<VariantInfoLookup>(new Map());
  const ref = useRef<RegisterCatalogueHandle>(null);
  useEffect(() => {
    void api.get<User>('/auth/me').then((reply) => setUser(reply.data));
  }, []);
  // What the register would learn of a variant (its unit, its packagings), for the tests to read.
  useEffect(() => {
    Object.assign(window, { zelkoVariantInfo: (id: string) => info.current.get(id) ?? null });
  }, []);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && ref.current?.handleEscape()) event.preventDefault();
      if (event.key === '/' && !(event.target instanceof HTMLInputElement)) {
        event.preventDefault();
        ref.current?.focusSearch();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  if (!user) return null;
  const session = { user, loading: false } as Session;
  return (
    <SessionContext.Provider value={session}>
      <div style={{ height: '100vh', display: 'flex', gap: 8 }}>
        <div style={{ width: '60%', height: '100%' }}>
          <RegisterCatalogue
            ref={ref}
            storeId={store}
            addLine={async (variantId, quantity, packagingId, tag) => {
              setAdded((list) => [...list, [variantId, quantityText(quantity), packagingId, tag ?? ''].join('|')]);
            }}
            inFlight={new Set()}
            busy={false}
            saleStatus={null}
            saleLineCount={added.length}
            onVariantInfo={(lookup) => {
              info.current = lookup;
            }}
          />
        </div>
        <ul data-testid="added">
          {added.map((a, i) => (
            <li key={i}>{a}</li>
          ))}
        </ul>
      </div>
    </SessionContext.Provider>
  );
}

// The real client, for the tests that drive it against the real server.
Object.assign(window, { zelko: { api, errorMessage } });

const VIEWS = { table: TableView, viewer: ViewerView, blob: BlobView, frame: FrameView, catalogue: CatalogueView };
const name = (new URLSearchParams(location.search).get('view') ?? 'table') as keyof typeof VIEWS;
const View = VIEWS[name] ?? TableView;

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <BrowserRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
      <View />
    </BrowserRouter>
  </StrictMode>,
);
