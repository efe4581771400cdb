// The client's one chart: ApexCharts through react-apexcharts, with the same typeface and a quiet
// look everywhere (no toolbar, no animation), and series colours named by the theme's CSS custom
// properties. The library is large: this module comes only with the dashboard and the reports, and
// brings only the library's core, the three kinds of chart the screens draw and the legend.
import type { ApexOptions } from 'apexcharts';
import 'apexcharts/area';
import 'apexcharts/bar';
import 'apexcharts/donut';
import 'apexcharts/features/legend';
import { useLayoutEffect, useState } from 'react';
import ReactApexChart from 'react-apexcharts/core';
import { useLayoutConfig } from '../core/layout';

// The kinds registered above: any other would draw nothing.
export type ChartType = 'area' | 'bar' | 'donut';

export interface ChartProps {
  type: ChartType;
  series: ApexOptions['series'];
  options: ApexOptions;
  // Colour values, or names of CSS custom properties ("--vz-primary").
  colors?: readonly string[];
  height?: number;
}

// A custom property's value on the document's root, trimmed; its name when nothing declares it.
// Anything else is already a colour.
export function resolveCssColor(color: string): string {
  if (!color.startsWith('--')) return color;
  const value = getComputedStyle(document.documentElement).getPropertyValue(color).trim();
  return value !== '' ? value : color;
}

const FIXED_CHART: NonNullable<ApexOptions['chart']> = {
  fontFamily: 'Poppins, sans-serif',
  toolbar: { show: false },
  animations: { enabled: false },
};

// The fixed settings under the caller's `chart` keys, the type last; the resolved colours, else the
// caller's own, else the library's palette.
export function chartOptions(type: ChartType, options: ApexOptions, resolved: readonly string[]): ApexOptions {
  const { chart, colors, ...rest } = options;
  const merged: ApexOptions = { ...rest, chart: { ...FIXED_CHART, ...chart, type } };
  if (resolved.length > 0) merged.colors = [...resolved];
  else if (colors !== undefined) merged.colors = colors;
  return merged;
}

function sameList(a: readonly string[] | undefined, b: readonly string[] | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  return a.every((value, i) => value === b[i]);
}

export function Chart({ type, series, options, colors, height = 320 }: ChartProps) {
  // The theme as it is now: a switch made in the top bar while the chart is shown reaches it.
  const theme = useLayoutConfig().config.theme;
  // Callers write their list inline; only a list of other names counts as a change.
  const [wanted, setWanted] = useState(colors);
  if (!sameList(wanted, colors)) setWanted(colors);
  const [resolved, setResolved] = useState<readonly string[]>([]);

  useLayoutEffect(() => {
    if (!wanted || wanted.length === 0) return;
    setResolved(wanted.map(resolveCssColor));
  }, [wanted, theme]);

  const active = wanted && wanted.length > 0 ? resolved : [];
  return <ReactApexChart type={type} series={series} options={chartOptions(type, options, active)} height={height} />;
}
