import { describe, expect, it } from 'vitest';
import { firstSheetCss, wordsOf } from './firstSheet';

describe("the page's first style sheet, cut from the full one", () => {
  const full = [
    ':root{--bs-blue:#0d6efd}',
    '@font-face{font-family:Poppins;src:url(p.woff2)}',
    'body{margin:0}',
    '.btn{padding:1px}',
    '.btn.zz-unused{padding:2px}',
    '.card .card-body{padding:3px}',
    '.btn,.zz-other{color:red}',
    '.input-group:not(.has-validation)>.form-control{border:0}',
    '.list:is(.zz-a,.zz-b){gap:1px}',
    '@media (min-width:576px){.col-sm{flex:1}.zz-wide{flex:2}}',
    '@media print{.zz-print{display:none}}',
    '@keyframes spinner-border{to{transform:rotate(360deg)}}',
    '/* a comment */.card{border:1px}',
  ].join('\n');

  it('keeps what the page can match, in its order, and drops rules that need a class it never names', () => {
    const words = wordsOf(['className:`btn card card-body`', 'input-group form-control list col-sm']);
    expect(firstSheetCss(full, words).split('\n')).toEqual([
      ':root{--bs-blue:#0d6efd}',
      '@font-face{font-family:Poppins;src:url(p.woff2)}',
      'body{margin:0}',
      '.btn{padding:1px}',
      '.card .card-body{padding:3px}',
      '.btn{color:red}',
      '.input-group:not(.has-validation)>.form-control{border:0}',
      '.list:is(.zz-a,.zz-b){gap:1px}',
      '@media (min-width:576px){.col-sm{flex:1}}',
      '@keyframes spinner-border{to{transform:rotate(360deg)}}',
      '.card{border:1px}',
      '',
    ]);
  });
});
