import { BrowserRouter } from 'react-router-dom';
import { useFullSheetAfterFirstFrame } from '../core/layout/fullSheet';
import { AuthProvider, AutoLock } from '../session';
import { AppRoutes } from './routes';

// The idle lock sits beside the routes, so it runs on every signed-in screen whatever the role.
export function App() {
  useFullSheetAfterFirstFrame();
  return (
    <BrowserRouter>
      <AuthProvider>
        <AppRoutes />
        <AutoLock />
      </AuthProvider>
    </BrowserRouter>
  );
}
