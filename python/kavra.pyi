"""Kavra: thermal-history modelling (apatite fission tracks, (U-Th)/He, EASY %Ro) from Python."""

import os
from typing import Any, Callable, Iterable, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike]
_TTPath = npt.ArrayLike  # N x 2: [time (Ma), temperature (degC)], first point at time 0

class Model:
    """A read-only view of one thermal model of a sample, in tab order."""

    @property
    def kind(self) -> str: ...
    @property
    def name(self) -> str: ...
    @property
    def passive(self) -> bool: ...
    @property
    def settings(self) -> dict[str, Any]: ...

class Sample:
    """One sample: its t-T path, its thermal models, constraints and inverse settings."""

    @staticmethod
    def from_dict(d: dict[str, Any], base_dir: Optional[_Path] = None, prefs: Optional[_Path] = None) -> Sample: ...
    def to_dict(self) -> dict[str, Any]: ...
    def save(self, path: _Path) -> None: ...
    @property
    def path(self) -> npt.NDArray[np.float64]: ...
    @path.setter
    def path(self, value: _TTPath) -> None: ...
    @property
    def models(self) -> tuple[Model, ...]: ...
    def forward(self, path: Optional[_TTPath] = None) -> dict[str, Any]: ...
    def forward_many(self, paths: Iterable[_TTPath], threads: int = 0) -> dict[str, Any]: ...
    def invert(
        self,
        seed: Optional[int] = None,
        paths: Optional[int] = None,
        ending: Optional[str] = None,
        threads: int = 1,
        method: str = "mc",
        progress: Optional[Callable[[dict[str, Any]], None]] = None,
        max_tried: Optional[int] = None,
        shortcuts: bool = True,
        **settings: Any,
    ) -> dict[str, Any]: ...

def load(path: _Path, prefs: Optional[_Path] = None) -> Sample: ...

class aft:
    @staticmethod
    def reduced_lengths(
        path: _TTPath, annealing_model: int = 0, kpar: Optional[float] = None, **settings: Any
    ) -> dict[str, Any]: ...

class he:
    @staticmethod
    def age(
        path: _TTPath,
        radius: Optional[float] = None,
        u: Optional[float] = None,
        th: Optional[float] = None,
        **settings: Any,
    ) -> dict[str, Any]: ...

class ro:
    @staticmethod
    def easy_ro(path: _TTPath) -> float: ...

class bench:
    @staticmethod
    def index_temperatures(
        model_type: int, c: Sequence[float], rmr0: float = 0.0, kappa: float = 1.0, caxis: int = 0
    ) -> dict[str, npt.NDArray[np.float64]]: ...
