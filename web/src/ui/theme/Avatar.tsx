/**
 * The fill of a person's avatar disc: the colour at full strength near the upper left, fading to
 * the same colour at alpha 0x99. `color` is "#rgb", "#rrggbb" or "#rrggbbaa" (its alpha is
 * replaced); anything else is used as given for both stops, at full strength.
 */
export function avatarBackground(color: string): string {
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(color.trim())?.[1];
  if (!hex) return `radial-gradient(circle at 35% 30%, ${color}, ${color})`;
  const full = hex.length === 3 ? [...hex].map((d) => d + d).join("") : hex.slice(0, 6);
  return `radial-gradient(circle at 35% 30%, #${full}, #${full}99)`;
}

/**
 * Props: name (its first character is shown), color (the person's colour), size in px.
 * A round disc in the person's colour with the initial in white; the text size is the caller's.
 */
export function Avatar(props: { name: string; color: string; size: number; fontSize?: number }) {
  const initial = Array.from(props.name.trim())[0] ?? "?";
  return (
    <div
      className="avatar-disc"
      aria-hidden="true"
      style={{
        width: props.size,
        height: props.size,
        fontSize: props.fontSize,
        background: avatarBackground(props.color),
      }}
    >
      {initial}
    </div>
  );
}
