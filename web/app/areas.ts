// Every area of the client, by its manifest. A new area adds its manifest here.
import type { AreaManifest, AreaRoute } from '../core/area';
import { adminManifest } from '../admin';
import { catalogueManifest } from '../catalogue/manifest';
import { customersManifest } from '../customers';
import { distributionManifest } from '../distribution';
import { financeManifest } from '../finance';
import { payrollManifest } from '../payroll';
import { posManifest } from '../pos';
import { productionManifest } from '../production';
import { sessionManifest } from '../session';
import { stockManifest } from '../stock';

export const AREAS: readonly AreaManifest[] = [sessionManifest, posManifest, adminManifest, customersManifest, catalogueManifest, payrollManifest, stockManifest, distributionManifest, financeManifest, productionManifest];

export const ALL_ROUTES: readonly AreaRoute[] = AREAS.flatMap((area) => area.routes);
