import { useState } from 'react';
import { BrowserRouter, Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { AuthProvider, AutoLock, LoginPage, ProfileDialog, useAuth } from './auth';
import { VerifyPage } from './VerifyPage';

// Stands in for the signed-in frame: who is signed in, and the user menu's "Mon profil".
function InterimHome({ name }: { name: string }) {
  const [menu, setMenu] = useState(false);
  const [profile, setProfile] = useState(false);
  return (
    <div>
      <p data-testid="signed-in">{name}</p>
      <button type="button" data-testid="user-menu-button" onClick={() => setMenu((m) => !m)}>
        Menu
      </button>
      {menu && (
        <div role="menu">
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setMenu(false);
              setProfile(true);
            }}
          >
            Mon profil
          </button>
        </div>
      )}
      <ProfileDialog open={profile} onClose={() => setProfile(false)} />
    </div>
  );
}

// Interim routes until the full route table lands: public verification, sign-in, and a marker of
// where each role lands once signed in.
function InterimRoutes() {
  const { user, loading } = useAuth();
  const location = useLocation();
  if (location.pathname.startsWith('/v/')) {
    return (
      <Routes>
        <Route path="/v/:token" element={<VerifyPage />} />
      </Routes>
    );
  }
  if (loading) return <div className="center muted">Chargement...</div>;
  if (!user) {
    return (
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="*" element={<Navigate to="/login" replace />} />
      </Routes>
    );
  }
  const home = user.role === 'cashier' ? '/pos' : '/';
  return (
    <Routes>
      <Route path={home} element={<InterimHome name={user.full_name} />} />
      <Route path="*" element={<Navigate to={home} replace />} />
    </Routes>
  );
}

export function App() {
  return (
    <BrowserRouter>
      <AuthProvider>
        <InterimRoutes />
        <AutoLock />
      </AuthProvider>
    </BrowserRouter>
  );
}
