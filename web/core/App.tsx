import { BUILD } from './build';

// The application frame; the signed-in layout and the route table mount here.
export function App() {
  return (
    <main className="zelko-app">
      <h1>ZELKO Caisse</h1>
      <p>Version {BUILD.version}</p>
    </main>
  );
}
