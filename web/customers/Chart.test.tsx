import type { ApexOptions } from 'apexcharts';
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

// What the library is handed, render by render; the drawing itself is the browser tests'.
const drawn = vi.hoisted(() => [] as { type: string; options: ApexOptions; height: number }[]);
vi.mock('react-apexcharts/core', () => ({
  default: (props: { type: string; options: ApexOptions; height: number }) => {
    drawn.push(props);
    return null;
  },
}));

const { Chart, chartOptions, resolveCssColor } = await import('./Chart');
const { useLayoutConfig } = await import('../core/layout');

const root = document.documentElement;

afterEach(() => {
  cleanup();
  drawn.length = 0;
  root.style.removeProperty('--vz-primary');
});

describe('colours named by the theme', () => {
  it.each([
    ['a declared property, its spaces trimmed', '--vz-primary', '#405189'],
    ['a property nobody declares, dashes included', '--vz-nowhere', '--vz-nowhere'],
    ['a colour value, never looked up', '#0ab39c', '#0ab39c'],
    ['a colour name', 'red', 'red'],
  ])('%s', (_, color, expected) => {
    root.style.setProperty('--vz-primary', '  #405189 ');
    const looked = vi.spyOn(window, 'getComputedStyle');
    expect(resolveCssColor(color)).toBe(expected);
    expect(looked).toHaveBeenCalledTimes(color.startsWith('--') ? 1 : 0);
    looked.mockRestore();
  });
});

describe('the options handed to the library', () => {
  const fixed = { fontFamily: 'Poppins, sans-serif', toolbar: { show: false }, animations: { enabled: false } };
  it.each<[string, ApexOptions, string[], ApexOptions]>([
    [
      'an id beside the fixed settings',
      { chart: { id: 'rev' }, stroke: { width: 2 } },
      [],
      { chart: { ...fixed, id: 'rev', type: 'area' }, stroke: { width: 2 } },
    ],
    [
      "the caller's type never counts",
      { chart: { type: 'bar' } },
      [],
      { chart: { ...fixed, type: 'area' } },
    ],
    [
      'a fixed setting the caller changes',
      { chart: { toolbar: { show: true } } },
      [],
      { chart: { ...fixed, toolbar: { show: true }, type: 'area' } },
    ],
    [
      'resolved colours over the options ones',
      { colors: ['#111111'] },
      ['#405189'],
      { chart: { ...fixed, type: 'area' }, colors: ['#405189'] },
    ],
    [
      'without resolved colours, the options ones',
      { colors: ['#111111'] },
      [],
      { chart: { ...fixed, type: 'area' }, colors: ['#111111'] },
    ],
    ['neither: the library palette', { labels: ['a'] }, [], { chart: { ...fixed, type: 'area' }, labels: ['a'] }],
  ])('%s', (_, options, resolved, expected) => {
    expect(chartOptions('area', options, resolved)).toEqual(expected);
  });
});

function Themed({ colors }: { colors?: string[] }) {
  const { toggleTheme } = useLayoutConfig();
  return (
    <>
      <button type="button" onClick={toggleTheme}>
        thème
      </button>
      <Chart type="area" series={[{ name: 'CA', data: [1, 2] }]} options={{ colors: ['#222222'] }} colors={colors} />
    </>
  );
}

describe('the chart', () => {
  it('is 320 pixels high by default and reads its colours again when the theme changes', () => {
    root.style.setProperty('--vz-primary', '#405189');
    const view = render(<Themed colors={['--vz-primary']} />);
    expect(drawn.at(-1)!.height).toBe(320);
    expect(drawn.at(-1)!.options.colors).toEqual(['#405189']);

    // The theme's value changes; the chart reads it once the theme switch says so.
    root.style.setProperty('--vz-primary', '#6691e7');
    view.rerender(<Themed colors={['--vz-primary']} />);
    expect(drawn.at(-1)!.options.colors).toEqual(['#405189']);
    act(() => view.getByRole('button').click());
    expect(drawn.at(-1)!.options.colors).toEqual(['#6691e7']);

    // A new list is read at once; an empty one leaves the options' colours.
    view.rerender(<Themed colors={['--vz-nowhere', '#0ab39c']} />);
    expect(drawn.at(-1)!.options.colors).toEqual(['--vz-nowhere', '#0ab39c']);
    view.rerender(<Themed colors={[]} />);
    expect(drawn.at(-1)!.options.colors).toEqual(['#222222']);
  });

  it('draws with the options colours when given none', () => {
    render(<Themed />);
    expect(drawn.at(-1)!.options.colors).toEqual(['#222222']);
    expect(drawn.at(-1)!.type).toBe('area');
  });
});
