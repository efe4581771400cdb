// The hidden ticket window's page; the print job sets window.__TICKET__ before it loads.
export {};
