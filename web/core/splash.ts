// The splash window's page: product, version and build, then the start-up steps.
import { COMPANY, PRODUCT } from './brand';
import { BUILD } from './build';
import {
  buildDateText,
  PENDING_STEPS,
  probeLocalState,
  splashSteps,
  waitForLocalState,
  type SplashStep,
} from './splashProbe';

function setText(id: string, text: string) {
  const el = document.getElementById(id);
  if (el) el.textContent = text;
}

function renderSteps(steps: SplashStep[]) {
  const list = document.getElementById('steps');
  if (!list) return;
  list.replaceChildren(
    ...steps.map((step) => {
      const item = document.createElement('li');
      item.className = `step ${step.status}`;
      item.dataset.status = step.status;
      const dot = document.createElement('span');
      dot.className = 'dot';
      dot.setAttribute('aria-hidden', 'true');
      dot.textContent = step.status === 'done' ? '✓' : step.status === 'warning' ? '!' : '';
      const label = document.createElement('span');
      label.className = 'label';
      label.textContent = step.label;
      item.append(dot, label);
      if (step.detail) {
        const detail = document.createElement('small');
        detail.className = 'detail';
        detail.textContent = ` — ${step.detail}`;
        item.append(detail);
      }
      return item;
    }),
  );
}

setText('product', PRODUCT.desktopName);
setText('version', `Version ${BUILD.version}`);
setText('build', `Build ${BUILD.commit} · ${buildDateText(BUILD.time)}`);
setText('company', COMPANY.name);
setText('contact', `${COMPANY.site} · ${COMPANY.email}`);
renderSteps(PENDING_STEPS);

void waitForLocalState({
  probe: () => probeLocalState(),
  sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
  now: () => Date.now(),
}).then((state) => renderSteps(splashSteps(state)));
