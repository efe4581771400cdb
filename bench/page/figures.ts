// The figures every page bench prints: a percentile, and one table row of a series in milliseconds.
export const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

export const row = (name: string, v: number[]) =>
  `| ${name} | ${v.length} | ${percentile(v, 50).toFixed(1)} ms | ${percentile(v, 90).toFixed(1)} ms | ${Math.max(...v).toFixed(1)} ms |`;
