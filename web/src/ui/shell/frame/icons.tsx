// Outline icons of the frame, drawn in a 24-unit box in the current text colour.
import type { ReactNode } from "react";

function Outline(props: { size: number; stroke: number; children: ReactNode; className?: string }) {
  return (
    <svg
      width={props.size}
      height={props.size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={props.stroke}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      className={props.className}
    >
      {props.children}
    </svg>
  );
}

export function GraphIcon() {
  return (
    <Outline size={18} stroke={1.7}>
      <circle cx="12" cy="12" r="2.4" />
      <circle cx="5" cy="6" r="1.6" />
      <circle cx="19" cy="7" r="1.6" />
      <circle cx="6" cy="18" r="1.6" />
      <circle cx="18" cy="17" r="1.6" />
      <path d="M10.3 10.6 6.3 7M13.7 10.7 17.5 8M10.5 13.6 7 16.6M13.6 13.4l3.1 2.4" />
    </Outline>
  );
}

export function ContactsIcon() {
  return (
    <Outline size={18} stroke={1.7}>
      <circle cx="9" cy="8" r="3" />
      <path d="M3.5 19a5.5 5.5 0 0 1 11 0" />
      <path d="M16 6.2a3 3 0 0 1 0 5.6" />
      <path d="M18 19a5.5 5.5 0 0 0-3-4.9" />
    </Outline>
  );
}

export function InsightsIcon() {
  return (
    <Outline size={18} stroke={1.7}>
      <path d="M4 20V10M10 20V4M16 20v-7M22 20H2" />
    </Outline>
  );
}

export function PlusIcon() {
  return (
    <Outline size={16} stroke={2.4}>
      <path d="M12 5v14M5 12h14" />
    </Outline>
  );
}

export function SearchIcon() {
  return (
    <Outline size={16} stroke={1.8}>
      <circle cx="11" cy="11" r="7" />
      <path d="m20 20-3.5-3.5" />
    </Outline>
  );
}

export function RefreshIcon(props: { spinning: boolean }) {
  return (
    <Outline size={16} stroke={1.8} className={props.spinning ? "animate-spin360" : undefined}>
      <path d="M20 12a8 8 0 1 1-2.34-5.66" />
      <path d="M20 4v4.5h-4.5" />
    </Outline>
  );
}

// Eight teeth around a ring: alternating outer and inner radii, two points per tooth flank.
const GEAR_PATH = (() => {
  const points: string[] = [];
  const teeth = 8;
  for (let i = 0; i < teeth; i++) {
    const base = (i / teeth) * Math.PI * 2;
    const step = (Math.PI * 2) / teeth;
    const corners: [number, number][] = [
      [base - step * 0.32, 7],
      [base - step * 0.18, 9.5],
      [base + step * 0.18, 9.5],
      [base + step * 0.32, 7],
    ];
    for (const [angle, r] of corners) {
      points.push(`${(12 + r * Math.cos(angle)).toFixed(2)} ${(12 + r * Math.sin(angle)).toFixed(2)}`);
    }
  }
  return `M${points.join("L")}Z`;
})();

export function GearIcon() {
  return (
    <Outline size={16} stroke={1.8}>
      <path d={GEAR_PATH} />
      <circle cx="12" cy="12" r="2.8" />
    </Outline>
  );
}
