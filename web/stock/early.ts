// The stores and the stock levels asked for on the way in (see earlyStart), handed to the levels
// page's first load.
import { earlyStart } from '../core/early';
import { fetchStockLevels, fetchStores } from './api';
import type { NamedStore, StockLevel } from './records';

export type LevelsLists = [NamedStore[], StockLevel[]];

const lists = earlyStart<LevelsLists>();
const fetchLevelsLists = (): Promise<LevelsLists> => Promise.all([fetchStores(), fetchStockLevels()]);

export const startLevelsLists = (): void => lists.start(fetchLevelsLists);
export const takeLevelsLists = (): Promise<LevelsLists> => lists.take(fetchLevelsLists);
