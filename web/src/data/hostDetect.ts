// Whether the page runs inside the desktop host: the host injects its flag and bridge object
// before the page's scripts; the public host object is tested too though the host never sets it.

export interface HostMarkers {
  __KINMAP_IS_HOST__?: unknown;
  __KINMAP_HOST__?: unknown;
  KinmapHost?: unknown;
}

export function isInsideHost(scope: HostMarkers = globalThis as HostMarkers): boolean {
  return scope.__KINMAP_IS_HOST__ === true || scope.__KINMAP_HOST__ != null || scope.KinmapHost != null;
}
