import { describe, expect, it } from 'vitest';
import { BUILD } from './build';

describe('build constants', () => {
  it('carry the product version and an ISO build instant', () => {
    expect(BUILD.version).toBe('0.7.0');
    expect(new Date(BUILD.time).toISOString()).toBe(BUILD.time);
  });
});
