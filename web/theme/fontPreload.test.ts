import { describe, expect, it } from 'vitest';
import { fontsToPreload } from './fontPreload';

describe('fonts preloaded by the sign-in page', () => {
  it('takes the Latin Poppins faces of the first screen and the Remix icon font, WOFF2 only', () => {
    const emitted = [
      'assets/index-BLMID-1_.js',
      'assets/poppins-latin-400-normal-cpxAROuN.woff2',
      'assets/poppins-latin-400-normal-BOb3E3N0.woff',
      'assets/poppins-latin-500-normal-C8OXljZJ.woff2',
      'assets/poppins-latin-600-normal-zEkxB9Mr.woff2',
      'assets/poppins-latin-700-normal-Xx1_2-ab.woff2',
      'assets/poppins-latin-ext-400-normal-by3JarPu.woff2',
      'assets/poppins-devanagari-500-normal-BIdkeU1p.woff2',
      'assets/remixicon-CZw4FkzQ.woff2',
      'assets/boxicons-CeGEncwm.woff2',
      'assets/index-DmxsAHaR.css',
    ];
    expect(fontsToPreload(emitted)).toEqual([
      'assets/poppins-latin-400-normal-cpxAROuN.woff2',
      'assets/poppins-latin-500-normal-C8OXljZJ.woff2',
      'assets/poppins-latin-600-normal-zEkxB9Mr.woff2',
      'assets/remixicon-CZw4FkzQ.woff2',
    ]);
  });
});
