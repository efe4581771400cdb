// A component whose code comes on demand, like React's lazy, that can be asked for ahead of its
// first render. Once its code is in, it renders at once: React's lazy suspends on every first
// render, even of code already loaded, and a tree that suspends again while its last fallback is
// fresh waits up to half a second before it is shown.
import { lazy, type ComponentType, type ReactElement } from 'react';

export type Loadable<P extends object> = ComponentType<P> & { preload: () => Promise<ComponentType<P>> };

export function loadable<P extends object>(load: () => Promise<ComponentType<P>>): Loadable<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const preload = () => (loading ??= load().then((component) => (loaded = component)));
  // Typed as the component it stands for: lazy's own type adds a ref that a function has not.
  const Lazy = lazy(() => preload().then((component) => ({ default: component }))) as unknown as ComponentType<P>;
  function LoadableComponent(props: P): ReactElement {
    const Shown = loaded ?? Lazy;
    return <Shown {...props} />;
  }
  return Object.assign(LoadableComponent, { preload });
}
