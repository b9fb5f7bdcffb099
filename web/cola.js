// Saves waiting on the device. A save that got no answer (its immediate
// repeats included) is kept in localStorage with the request as first built,
// its Idempotency-Key among it, and sent again, oldest first, one at a time,
// until the program answers it; a later save joins the end of the line while
// any wait, so the program stores them in the order they were scanned. The
// program stores a request once per key, so a save that did reach it before
// is answered as the first time and not stored again.

import { enviarPedido } from "./programas.js";

const CLAVE_ALMACEN = "deposito.cola";
// Pause between two attempts while the program does not answer.
const PAUSA_MS = 3000;

export class Cola {
  // `alResponder(entrada, respuesta)` is told each answer, in order;
  // `alCambiar(cuantas)` each change of the number waiting.
  constructor(alResponder, alCambiar) {
    this.alResponder = alResponder;
    this.alCambiar = alCambiar;
    this.enviando = false;
    this.temporizador = null;
    addEventListener("online", () => this.vaciar());
    // Another tab of the page changed the line.
    addEventListener("storage", (e) => {
      if (e.key === CLAVE_ALMACEN) {
        this.alCambiar(this.cuantas);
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
    this.alCambiar(lista.length);
  }

  // Puts `entrada` ({pedido, descripcion, ...}) at the end of the line.
  agregar(entrada) {
    this.guardar([...this.entradas, { ...entrada, intentos: 0 }]);
  }

  programar() {
    clearTimeout(this.temporizador);
    this.temporizador = setTimeout(() => this.vaciar(), PAUSA_MS);
  }

  // Sends what waits, oldest first, until the line is empty or a send gets no
  // answer (then it tries again after a pause). Only one tab sends at a time
  // where the browser has Web Locks; within a tab, `enviando` keeps a second
  // round from starting beside the first.
  async vaciar() {
    if (this.enviando || this.cuantas === 0) {
      return;
    }
    clearTimeout(this.temporizador);
    this.enviando = true;
    try {
      if (navigator.locks) {
        await navigator.locks.request(CLAVE_ALMACEN, { ifAvailable: true }, (cerrojo) =>
          cerrojo ? this.enviarEnOrden() : this.programar());
      } else {
        await this.enviarEnOrden();
      }
    } finally {
      this.enviando = false;
    }
  }

  async enviarEnOrden() {
    for (;;) {
      const [primera] = this.entradas;
      if (!primera) {
        return;
      }
      const respuesta = await enviarPedido(primera.pedido, 0);
      // The line as it is now: another tab may have added to it meanwhile.
      const lista = this.entradas;
      if (respuesta.status === 0) {
        if (lista[0]?.pedido.clave === primera.pedido.clave) {
          lista[0].intentos = (lista[0].intentos ?? 0) + 1;
          this.guardar(lista);
        }
        this.programar();
        return;
      }
      this.guardar(lista.filter((e) => e.pedido.clave !== primera.pedido.clave));
      await this.alResponder(primera, respuesta);
    }
  }
}
