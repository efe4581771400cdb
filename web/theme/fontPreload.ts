// Build step: the page asks for the fonts of its first screen with its own head, instead of after
// the client has run and laid out text. Only the Latin Poppins faces and the Remix icon font: the
// other subsets and icon sets are fetched by the browser when a screen needs them.
import type { HtmlTagDescriptor, Plugin } from 'vite';

const FIRST_SCREEN_FONTS = [/^(?:.*\/)?poppins-latin-(?:400|500|600)-normal-[\w-]+\.woff2$/, /^(?:.*\/)?remixicon-[\w-]+\.woff2$/];

// The emitted files to preload, in the order given.
export function fontsToPreload(fileNames: readonly string[]): string[] {
  return fileNames.filter((name) => FIRST_SCREEN_FONTS.some((pattern) => pattern.test(name)));
}

export function fontPreloadPlugin(pages: readonly string[]): Plugin {
  return {
    name: 'zelko-font-preload',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        if (!ctx.bundle || !pages.some((page) => ctx.filename.endsWith(page))) return [];
        // Fonts are fetched in CORS mode: the preload must be too, or the browser fetches twice.
        return fontsToPreload(Object.keys(ctx.bundle)).map(
          (file): HtmlTagDescriptor => ({
            tag: 'link',
            attrs: { rel: 'preload', href: '/' + file, as: 'font', type: 'font/woff2', crossorigin: '' },
            injectTo: 'head',
          }),
        );
      },
    },
  };
}
