/// <reference types="vite/client" />

// Build-time constants, set by the bundler.
declare const APP_VERSION: string;
declare const BUILD_COMMIT: string;
declare const BUILD_TIME: string;
