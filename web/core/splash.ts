// The splash window's page: product and version while the local server starts.
import { BUILD } from './build';

const el = document.getElementById('splash');
if (el) el.textContent = `ZELKO Caisse — Version ${BUILD.version}`;
