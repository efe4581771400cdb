// How the build splits the client. An area's or the core's index.ts only passes on what other
// files define; told so, the bundler follows an import through it to the file that defines the
// name, and the sign-in page's script no longer carries every screen an index names (the
// register's exchange dialog, the tables, the profile dialog...). The theme's index is no such
// file: it is imported for its style sheets.
export function isBarrel(id: string): boolean {
  return /\/web\/(?!theme\/)[\w/]+\/index\.ts$/.test(id);
}
