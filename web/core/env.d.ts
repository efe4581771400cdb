/// <reference types="vite/client" />

// Build-time constants, set by the bundler.
declare const APP_VERSION: string;
declare const BUILD_COMMIT: string;
declare const BUILD_TIME: string;

// The icon fonts' rules for the classes the code uses, made by the build (web/theme/iconSubset.ts).
declare module 'virtual:zelko-icons.css';
