import { createContext, useContext } from 'react';
import { Link, useLocation } from 'react-router-dom';

// The signed-in frame knows the user's menu; it provides how a path maps to its two-letter code
// (an exact menu path only). Outside that frame no code shows.
export type ShortcutCodeResolver = (path: string) => string | null | undefined;

export const ShortcutCodeContext = createContext<ShortcutCodeResolver>(() => null);

export interface PageTitleProps {
  title: string;
  pageTitle?: string;
  parentTo?: string;
}

export function PageTitle({ title, pageTitle = 'ZELKO', parentTo }: PageTitleProps) {
  const { pathname } = useLocation();
  const code = useContext(ShortcutCodeContext)(pathname);
  return (
    <div className="row">
      <div className="col-12">
        <div className="page-title-box d-sm-flex align-items-center justify-content-between">
          <h4 className="mb-sm-0 d-flex align-items-center gap-2">
            {title}
            {code && <span className="badge border shortcut-code shortcut-code-title">{code}</span>}
          </h4>
          <div className="page-title-right">
            <ol className="breadcrumb m-0">
              <li className="breadcrumb-item">
                <Link to={parentTo || '/'}>{pageTitle}</Link>
              </li>
              <li className="breadcrumb-item active" aria-current="page">
                {title}
              </li>
            </ol>
          </div>
        </div>
      </div>
    </div>
  );
}
