// The admin frame's style sheets, in cascade order: Bootstrap, the icon fonts, the Poppins face,
// then our frame. Import this once from the page's entry.
import 'bootstrap/dist/css/bootstrap.min.css';
import 'remixicon/fonts/remixicon.css';
import 'boxicons/css/boxicons.min.css';
import '@mdi/font/css/materialdesignicons.min.css';
import 'line-awesome/dist/line-awesome/css/line-awesome.min.css';
import '@fontsource/poppins/400.css';
import '@fontsource/poppins/500.css';
import '@fontsource/poppins/600.css';
import './app.css';
