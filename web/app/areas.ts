// Every area of the client, by its manifest. A new area adds its manifest here.
import type { AreaManifest, AreaRoute } from '../core/area';
import { adminManifest } from '../admin';
import { catalogueManifest } from '../catalogue/manifest';
import { customersManifest } from '../customers';
import { distributionManifest } from '../distribution';
import { payrollManifest } from '../payroll';
import { posManifest } from '../pos';
import { sessionManifest } from '../session';
import { stockManifest } from '../stock';
import { PLANNED_AREAS } from './planned';

export const AREAS: readonly AreaManifest[] = [sessionManifest, posManifest, adminManifest, customersManifest, catalogueManifest, payrollManifest, stockManifest, distributionManifest, ...PLANNED_AREAS];

export const ALL_ROUTES: readonly AreaRoute[] = AREAS.flatMap((area) => area.routes);
