// The offline till owns no screen: it lives in the register and the frame's top bar.
import type { AreaManifest } from '../core/area';

export const offlineManifest: AreaManifest = {
  area: 'offline',
  routes: [],
};
