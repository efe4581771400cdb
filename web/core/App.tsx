import { BrowserRouter, Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { AuthProvider, AutoLock, LoginPage, useAuth } from './auth';
import { VerifyPage } from './VerifyPage';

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
      <Route path={home} element={<p data-testid="signed-in">{user.full_name}</p>} />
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
