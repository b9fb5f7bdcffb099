// The line of saves on the device. Every save is written to localStorage,
// with the request as first built and its Idempotency-Key among it, before it
// is sent; it leaves the line only when the program answers it (a repeat
// answered with a database failure does not count: Respuesta.pendiente). Saves go one
// at a time, oldest first, so the program stores them in the order scanned; a
// save that gets no answer (its immediate repeats included) stays first and
// is sent again after a pause, when the browser is back online or when asked,
// until it is answered. A page closed while a save was on its way sends it
// again when it opens. The program stores a request once per key, so a save
// that had reached it is answered as the first time and not stored again.

import { enviarPedido } from "./programas.js";

const CLAVE_ALMACEN = "deposito.cola";
// Pause between two attempts while the program does not answer.
const PAUSA_MS = 3000;

export class Cola {
  // `avisos.alResponder(entrada, respuesta)` is told each answer, in order;
  // `avisos.alQuedar(entrada, respuesta)` the first send of a save that got no
  // answer; `avisos.alCambiar(cuantas)` each change of the number in the line.
  constructor(avisos) {
    this.avisos = avisos;
    this.ronda = null;
    this.temporizador = null;
    addEventListener("online", () => this.vaciar());
    // Another tab of the page changed the line.
    addEventListener("storage", (e) => {
      if (e.key === CLAVE_ALMACEN) {
        this.avisos.alCambiar(this.cuantas);
      }
    });
  }

  get entradas() {
    try {
      const lista = JSON.parse(localStorage.getItem(CLAVE_ALMACEN) ?? "[]");
      return Array.isArray(lista) ? lista : [];
    } catch {
      return [];
    }
  }

  get cuantas() {
    return this.entradas.length;
  }

  guardar(lista) {
    if (lista.length === 0) {
      localStorage.removeItem(CLAVE_ALMACEN);
    } else {
      localStorage.setItem(CLAVE_ALMACEN, JSON.stringify(lista));
    }
    this.avisos.alCambiar(lista.length);
  }

  // Puts `entrada` ({pedido, ...}) at the end of the line.
  agregar(entrada) {
    this.guardar([...this.entradas, { ...entrada, intentos: 0 }]);
  }

  programar() {
    clearTimeout(this.temporizador);
    this.temporizador = setTimeout(() => this.vaciar(), PAUSA_MS);
  }

  // Sends what is in the line, oldest first; resolves when the line is empty
  // or a send got no answer. A call while a round runs joins that round,
  // which goes on to whatever was added meanwhile. Only one tab sends at a
  // time where the browser has Web Locks.
  vaciar() {
    clearTimeout(this.temporizador);
    this.ronda ??= (async () => {
      try {
        if (navigator.locks) {
          await navigator.locks.request(CLAVE_ALMACEN, { ifAvailable: true }, (cerrojo) =>
            cerrojo ? this.enviarEnOrden() : this.programar());
        } else {
          await this.enviarEnOrden();
        }
      } finally {
        this.ronda = null;
      }
    })();
    return this.ronda;
  }

  async enviarEnOrden() {
    for (;;) {
      const [primera] = this.entradas;
      if (!primera) {
        return;
      }
      // The first send of a save gets the immediate repeats; a save that
      // waits already, one send per attempt.
      const respuesta = await enviarPedido(primera.pedido, primera.intentos === 0 ? undefined : 0,
        primera.intentos > 0);
      // The line as it is now: another tab may have changed it meanwhile.
      const lista = this.entradas;
      const propia = lista.findIndex((e) => e.pedido.clave === primera.pedido.clave);
      if (respuesta.pendiente) {
        if (propia >= 0) {
          lista[propia].intentos = primera.intentos + 1;
          this.guardar(lista);
        }
        if (primera.intentos === 0) {
          await this.avisos.alQuedar(primera, respuesta);
        }
        this.programar();
        return;
      }
      if (propia >= 0) {
        lista.splice(propia, 1);
        this.guardar(lista);
      }
      await this.avisos.alResponder(primera, respuesta);
    }
  }
}
