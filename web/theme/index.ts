// The admin frame's style sheets, in cascade order: Bootstrap, the icon fonts, the Poppins face,
// then our frame. Import this once from the page's entry.
import 'bootstrap/dist/css/bootstrap.min.css';
// The icon sets, cut at build time to the classes the code names (iconSubset.ts).
import 'virtual:zelko-icons.css';
import '@fontsource/poppins/400.css';
import '@fontsource/poppins/500.css';
import '@fontsource/poppins/600.css';
import './app.css';
